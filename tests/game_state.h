// Undoing what a start of the game made, so that tests and benchmarks can start it again.
#pragma once

// Frees the nine pictures and zeroes the ring and peg tables.
void free_pictures_and_clear_tables();
