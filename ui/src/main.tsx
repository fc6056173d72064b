import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { warmFonts } from "./app/warmFonts";
import { currentWindowLabel } from "./native/bridge";
import "./styles/index.css";

const container = document.getElementById("root");
if (!container) throw new Error('The document has no element with id "root"');

// The panel waits hidden for its first opening; the settings window draws at once.
if (currentWindowLabel() !== "settings") warmFonts();

createRoot(container).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
