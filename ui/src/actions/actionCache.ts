import type { ActionInfo } from "../native/types";

/** The page's form of an action. */
export interface ActionItem {
  id: string;
  label: string;
  icon: string;
}

export const toActionItem = (info: ActionInfo): ActionItem => ({
  id: info.key,
  label: info.label,
  icon: info.icon,
});

// The order the user last saw, for the life of the page; never stored.
let cache: ActionItem[] = [];

export function cachedActions(): ActionItem[] {
  return cache;
}

export function setCachedActions(actions: ActionItem[]): void {
  cache = actions;
}

/**
 * Sorts `actions` stably by each id's place in `order`; ids not in `order`
 * come after all known ones, in their given order.
 */
export function sortByOrder(actions: ActionItem[], order: readonly ActionItem[]): ActionItem[] {
  if (order.length === 0) return actions;
  const rank = new Map(order.map((a, i) => [a.id, i]));
  const at = (a: ActionItem) => rank.get(a.id) ?? Number.POSITIVE_INFINITY;
  return actions
    .map((a, i) => ({ a, i }))
    .sort((p, q) => at(p.a) - at(q.a) || p.i - q.i)
    .map((p) => p.a);
}
