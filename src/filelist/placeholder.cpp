// Replaced by the list model.
