import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import "./styles/index.css";

const container = document.getElementById("root");
if (!container) throw new Error('The document has no element with id "root"');

createRoot(container).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
