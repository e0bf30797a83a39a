// The end-of-session figures: the rounded percentage of right answers and the heading it earns.

/** Right answers in percent, halves rounded up; 0 without answers. */
export function summaryPercent(correct: number, total: number): number {
  // Multiplying first keeps exact halves exact (7 × 100 / 8 = 87.5).
  return total > 0 ? Math.round((correct * 100) / total) : 0;
}

/** The heading's message key for a rounded percentage. */
export function summaryHeadingKey(pct: number): string {
  if (pct >= 90) return 'shell.great';
  if (pct >= 70) return 'shell.good';
  if (pct >= 40) return 'shell.start';
  return 'shell.courage';
}
