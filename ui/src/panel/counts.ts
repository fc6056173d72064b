/** Words of the text: pieces between runs of white space, 0 for a blank text. */
export function countWords(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
}

/** Characters as the page counts them: UTF-16 code units. */
export function countChars(text: string): number {
  return text.length;
}
