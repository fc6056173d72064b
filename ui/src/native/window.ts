// Framework operations on the current window and the application.
import { invoke } from "./bridge";

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export const hideWindow = () => invoke<unknown>("plugin:window|hide");

/** Whether the current window holds the keyboard focus, as the native side knows it. */
export const isFocused = () => invoke<boolean>("plugin:window|is_focused");

/** Outer position in physical pixels. */
export const outerPosition = () => invoke<PhysicalPosition>("plugin:window|outer_position");

/** Outer size in physical pixels. */
export const outerSize = () => invoke<PhysicalSize>("plugin:window|outer_size");

export const scaleFactor = () => invoke<number>("plugin:window|scale_factor");

export const setPositionPhysical = (x: number, y: number) =>
  invoke<unknown>("plugin:window|set_position", { value: { type: "Physical", x, y } });

export const setPositionLogical = (x: number, y: number) =>
  invoke<unknown>("plugin:window|set_position", { value: { type: "Logical", x, y } });

export const setSizeLogical = (width: number, height: number) =>
  invoke<unknown>("plugin:window|set_size", { value: { type: "Logical", width, height } });

/** The application's version text. */
export const getVersion = () => invoke<string>("plugin:app|version");
