// The door run. (being built)
