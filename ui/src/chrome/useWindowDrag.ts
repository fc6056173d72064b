import { useCallback, useEffect, useRef, useState } from "react";
import type { MouseEvent as ReactMouseEvent } from "react";
import { trackPanelDragged } from "../analytics/events";
import { outerPosition, scaleFactor, setPositionPhysical } from "../native/window";

interface DragRecord {
  dragging: boolean;
  startX: number;
  startY: number;
  /** Window position at the start, logical pixels. */
  winX: number;
  winY: number;
}

/** Moves the frameless window while the drag strip is held. */
export function useWindowDrag() {
  const [isDragging, setIsDragging] = useState(false);
  const drag = useRef<DragRecord>({ dragging: false, startX: 0, startY: 0, winX: 0, winY: 0 });
  // Bumped by every press and release: a start whose window reads finish
  // after the release must not begin.
  const press = useRef(0);

  const onDragStart = useCallback((e: ReactMouseEvent) => {
    e.preventDefault();
    setIsDragging(true);
    const startX = e.screenX;
    const startY = e.screenY;
    const token = ++press.current;
    Promise.all([outerPosition(), scaleFactor()]).then(
      ([pos, scale]) => {
        if (press.current !== token) return;
        drag.current = { dragging: true, startX, startY, winX: pos.x / scale, winY: pos.y / scale };
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    const onMove = (e: MouseEvent) => {
      const d = drag.current;
      if (!d.dragging) return;
      const ratio = window.devicePixelRatio || 1;
      const x = Math.round((d.winX + e.screenX - d.startX) * ratio);
      const y = Math.round((d.winY + e.screenY - d.startY) * ratio);
      setPositionPhysical(x, y).catch(() => {});
    };
    const onUp = () => {
      press.current++;
      if (drag.current.dragging) trackPanelDragged();
      drag.current.dragging = false;
      setIsDragging(false);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, []);

  return { onDragStart, isDragging };
}
