import { createRoot } from "react-dom/client";

function Placeholder() {
  return <main id="home">Snapveil</main>;
}

createRoot(document.getElementById("root")!).render(<Placeholder />);
