"""The content stages: one module per set of files."""
