"""Building blocks of the content generator: file formats and packing."""
