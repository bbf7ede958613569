// A labelled one-line text input that reports each change as its text.
export interface TextFieldProps {
  label: string;
  value: string;
  required?: boolean;
  placeholder?: string;
  onChange: (value: string) => void;
}

export function TextField({ label, value, required, placeholder, onChange }: TextFieldProps) {
  return (
    <label>
      {label}
      <input type="text" required={required} placeholder={placeholder} value={value} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}
