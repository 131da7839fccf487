// Replaced by the folder walk.
