interface ClientHints {
  platform?: string;
}

/** True when the page runs on macOS (or iOS). */
export function detectMac(): boolean {
  if (typeof window === "undefined" || typeof navigator === "undefined") return false;
  const hints = (navigator as Navigator & { userAgentData?: ClientHints }).userAgentData;
  if (hints && typeof hints.platform === "string" && hints.platform !== "") {
    return hints.platform.toLowerCase().includes("mac");
  }
  return /Mac|iPhone|iPod|iPad/.test(navigator.userAgent);
}

export const isMac: boolean = detectMac();
