import type { MouseEvent } from "react";
import type { ResizeCorner } from "./useWindowResize";

const HANDLES: { corner: ResizeCorner; place: string; cursor: string }[] = [
  { corner: "nw", place: "-top-2 -left-2", cursor: "cursor-nwse-custom" },
  { corner: "ne", place: "-top-2 -right-2", cursor: "cursor-nesw-custom" },
  { corner: "sw", place: "-bottom-2 -left-2", cursor: "cursor-nesw-custom" },
  { corner: "se", place: "-bottom-2 -right-2", cursor: "cursor-nwse-custom" },
];

/** Four 16 px squares centred on the card's corners, in the window's transparent margin. */
export function ResizeHandles({
  onResizeStart,
}: {
  onResizeStart: (event: MouseEvent, corner: ResizeCorner) => void;
}) {
  return (
    <>
      {HANDLES.map(({ corner, place, cursor }) => (
        <div
          key={corner}
          data-resize={corner}
          aria-hidden="true"
          className={`absolute z-30 h-4 w-4 ${place} ${cursor}`}
          onMouseDown={(e) => onResizeStart(e, corner)}
        />
      ))}
    </>
  );
}
