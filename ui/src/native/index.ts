export * from "./bridge";
export * from "./commands";
export * from "./types";
export * from "./window";
