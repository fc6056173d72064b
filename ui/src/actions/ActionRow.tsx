import { useSortable } from "@dnd-kit/sortable";
import clsx from "clsx";
import { actionKeyHint } from "../chrome/keys";
import type { ActionItem } from "./actionCache";

export interface ActionRowProps {
  action: ActionItem;
  index: number;
  isStreaming: boolean;
  flashId: string | null;
  activeActionId: string | null;
  onClick: () => void;
}

/** One row of the overflow list; only its handle starts a drag. */
export function ActionRow({ action, index, isStreaming, flashId, activeActionId, onClick }: ActionRowProps) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
    useSortable({ id: action.id });
  const highlighted = flashId === action.id || (isStreaming && activeActionId === action.id);

  return (
    <div
      ref={setNodeRef}
      data-action-row={action.id}
      onClick={onClick}
      style={{ transform: transform ? `translate3d(${transform.x}px, ${transform.y}px, 0)` : undefined, transition }}
      className={clsx(
        "flex w-full cursor-pointer items-center justify-between px-3 py-2 hover:bg-black/5 dark:hover:bg-white/5",
        highlighted && "bg-black/10 dark:bg-white/15",
        isStreaming && "opacity-40",
        isDragging && "opacity-50",
      )}
    >
      <div className="flex min-w-0 items-center gap-2">
        <span className="material-symbols-outlined text-gray-500 dark:text-gray-400">{action.icon}</span>
        <span className="truncate text-[13px] text-gray-900 dark:text-white">{action.label}</span>
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <span className="shortcut-hint text-[10px] text-gray-400">{actionKeyHint(index + 1)}</span>
        <span
          ref={setActivatorNodeRef}
          title="Drag to reorder"
          className="material-symbols-outlined cursor-grab text-gray-400 active:cursor-grabbing"
          {...attributes}
          {...listeners}
          // Keep the focus in the text field, and never run the action from the handle.
          onMouseDown={(e) => e.preventDefault()}
          onClick={(e) => e.stopPropagation()}
        >
          format_line_spacing
        </span>
      </div>
    </div>
  );
}
