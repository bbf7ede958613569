import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppShell } from "./app/app_shell";
import "./styles/app.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppShell />
  </StrictMode>,
);
