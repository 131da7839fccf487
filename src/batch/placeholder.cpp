// Replaced by the batch run.
