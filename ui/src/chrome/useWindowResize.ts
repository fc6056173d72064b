import { useCallback, useEffect, useRef } from "react";
import type { MouseEvent as ReactMouseEvent } from "react";
import { trackPanelResized } from "../analytics/events";
import { outerPosition, outerSize, scaleFactor, setPositionLogical, setSizeLogical } from "../native/window";

export type ResizeCorner = "nw" | "ne" | "sw" | "se";

export const MIN_PANEL_WIDTH = 400;
export const MIN_PANEL_HEIGHT = 300;

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The window rectangle after pulling `corner` by (dx, dy) from `start`, held
 * at the minimum size with the edge opposite the corner fixed.
 */
export function resizedRect(start: WindowRect, corner: ResizeCorner, dx: number, dy: number): WindowRect {
  let { x, y, width, height } = start;
  if (corner.includes("n")) {
    y = start.y + dy;
    height = start.height - dy;
  }
  if (corner.includes("s")) height = start.height + dy;
  if (corner.includes("w")) {
    x = start.x + dx;
    width = start.width - dx;
  }
  if (corner.includes("e")) width = start.width + dx;
  if (width < MIN_PANEL_WIDTH) {
    if (corner.includes("w")) x -= MIN_PANEL_WIDTH - width;
    width = MIN_PANEL_WIDTH;
  }
  if (height < MIN_PANEL_HEIGHT) {
    if (corner.includes("n")) y -= MIN_PANEL_HEIGHT - height;
    height = MIN_PANEL_HEIGHT;
  }
  return { x, y, width, height };
}

interface ResizeRecord {
  resizing: boolean;
  direction: ResizeCorner | "";
  startX: number;
  startY: number;
  /** Window rectangle at the start, logical pixels. */
  start: WindowRect;
}

/** Resizes the frameless window from its corner handles, one update per frame. */
export function useWindowResize() {
  const record = useRef<ResizeRecord>({
    resizing: false,
    direction: "",
    startX: 0,
    startY: 0,
    start: { x: 0, y: 0, width: 0, height: 0 },
  });
  const frame = useRef<number | null>(null);
  const press = useRef(0);

  const cancelFrame = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  }, []);

  const onResizeStart = useCallback((e: ReactMouseEvent, corner: ResizeCorner) => {
    e.preventDefault();
    // The drag strip lies under the top corners.
    e.stopPropagation();
    const startX = e.screenX;
    const startY = e.screenY;
    const token = ++press.current;
    Promise.all([outerPosition(), outerSize(), scaleFactor()]).then(
      ([pos, size, scale]) => {
        if (press.current !== token) return;
        record.current = {
          resizing: true,
          direction: corner,
          startX,
          startY,
          start: { x: pos.x / scale, y: pos.y / scale, width: size.width / scale, height: size.height / scale },
        };
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    const onMove = (e: MouseEvent) => {
      const r = record.current;
      if (!r.resizing || r.direction === "") return;
      const corner = r.direction;
      const next = resizedRect(r.start, corner, e.screenX - r.startX, e.screenY - r.startY);
      cancelFrame();
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        if (corner.includes("n") || corner.includes("w")) setPositionLogical(next.x, next.y).catch(() => {});
        setSizeLogical(next.width, next.height).catch(() => {});
      });
    };
    const onUp = () => {
      press.current++;
      const r = record.current;
      cancelFrame();
      if (!r.resizing) return;
      r.resizing = false;
      r.direction = "";
      Promise.all([outerSize(), scaleFactor()]).then(
        ([size, scale]) => trackPanelResized(size.width / scale, size.height / scale),
        () => {},
      );
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      cancelFrame();
    };
  }, [cancelFrame]);

  return { onResizeStart };
}
