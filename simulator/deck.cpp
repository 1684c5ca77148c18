// Deck files.
