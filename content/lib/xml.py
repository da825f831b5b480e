"""XML text in ASCII without a byte-order mark, built from nested tuples."""


def _escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def element(name, attributes=None, children=()):
    return (name, list((attributes or {}).items()), list(children))


def _write(node, depth, out):
    name, attributes, children = node
    pad = "  " * depth
    attrs = "".join(' %s="%s"' % (k, _escape(str(v))) for k, v in attributes)
    if children:
        out.append("%s<%s%s>" % (pad, name, attrs))
        for child in children:
            _write(child, depth + 1, out)
        out.append("%s</%s>" % (pad, name))
    else:
        out.append("%s<%s%s/>" % (pad, name, attrs))


def document(root):
    """The bytes of a document; every character must be ASCII."""
    out = ['<?xml version="1.0" encoding="windows-1251"?>']
    _write(root, 0, out)
    return ("\r\n".join(out) + "\r\n").encode("ascii")


def tree(path_values):
    """A node tree from {"a/b/c": {attr: value}} (sets by their path)."""
    root = {}
    for path, attrs in path_values.items():
        node = root
        for part in path.split("/"):
            node = node.setdefault(part, [{}, {}])[1]
    def build(name, entry):
        return element(name, entry[0], [build(k, v) for k, v in entry[1].items()])
    for path, attrs in path_values.items():
        parts = path.split("/")
        node = root[parts[0]]
        for part in parts[1:]:
            node = node[1][part]
        node[0].update(attrs)
    (name, entry), = root.items()
    return build(name, entry)


def child(node, name):
    """The node's child element of the name, added when it has none."""
    for entry in node[2]:
        if entry[0] == name:
            return entry
    made = element(name)
    node[2].append(made)
    return made


def merge(root, path_values):
    """Adds sets to a tree by their path ({"root/a/b": {attr: value}}): the
    elements on the way are found or added, the attributes added or set."""
    for path, attrs in path_values.items():
        parts = path.split("/")
        if parts[0] != root[0]:
            raise ValueError("not below " + root[0] + ": " + path)
        node = root
        for part in parts[1:]:
            node = child(node, part)
        for key, value in attrs.items():
            pairs = node[1]
            for i, (name, _) in enumerate(pairs):
                if name == key:
                    pairs[i] = (key, value)
                    break
            else:
                pairs.append((key, value))
