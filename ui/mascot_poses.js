// The mascot's poses and the sprite sheet rows that draw them. Cells are
// 34 × 25 px; pose 5 (busy) alternates between rows 5 and 6.
.pragma library

// Sprite row of a pose (blink: the busy pose's second row).
function row_of(pose, blink) {
    if (pose === 5)
        return blink ? 6 : 5;
    if (pose < 5)
        return pose;
    if (pose > 13)
        return 15;
    return pose + 1;
}

// Frames in a sprite row; rows not listed have 16.
function frames_in_row(row) {
    const frames = [48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20];
    return row >= 0 && row < frames.length ? frames[row] : 16;
}

// A non-negative remainder of n by m.
function wrap(n, m) {
    return ((n % m) + m) % m;
}
