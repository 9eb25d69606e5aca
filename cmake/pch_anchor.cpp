// The precompiled header needs one source to compile with.
