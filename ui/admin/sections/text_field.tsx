// A labelled one-line text input that reports each change as its text.
export interface TextFieldProps {
  label: string;
  value: string;
  required?: boolean;
  onChange: (value: string) => void;
}

export function TextField({ label, value, required, onChange }: TextFieldProps) {
  return (
    <label>
      {label}
      <input type="text" required={required} value={value} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}
