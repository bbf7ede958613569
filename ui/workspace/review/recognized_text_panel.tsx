// "Recognized text": what OCR read, with the coordinates of every line on request.
import type { OcrLine, OcrWord } from "../../detection/findings";
import "./review.css";

export interface RecognizedTextPanelProps {
  text: string;
  lines: readonly OcrLine[];
  words: readonly OcrWord[];
}

export function RecognizedTextPanel({ text, lines, words }: RecognizedTextPanelProps) {
  return (
    <section className="ocr-results" aria-labelledby="ocr-results-title">
      <div className="ocr-results-heading">
        <div>
          <h2 id="ocr-results-title">Recognized text</h2>
          <p>{words.length} word boxes · coordinates are in image pixels</p>
        </div>
        <span className="ocr-ready">OCR complete</span>
      </div>
      {text ? (
        <>
          <pre className="recognized-text">{text}</pre>
          {lines.length > 0 && (
            <details className="ocr-coordinates">
              <summary>View text line coordinates</summary>
              <ol>
                {lines.map((line, index) => (
                  <li key={index}>
                    <span>{line.text}</span>
                    <code>
                      x {String(line.box.x)}, y {String(line.box.y)}, w {String(line.box.width)}, h{" "}
                      {String(line.box.height)}
                    </code>
                  </li>
                ))}
              </ol>
            </details>
          )}
        </>
      ) : (
        <p className="ocr-empty">No text was recognized in this image. Try a sharper or larger screenshot.</p>
      )}
    </section>
  );
}
