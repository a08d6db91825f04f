// Every layer library has at least this one source, so a layer can be built while its own sources are still being written.
