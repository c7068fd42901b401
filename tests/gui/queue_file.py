"""queue.json as the program reads it: one JSON record a line, replayed in order (a settings
entry, an item put or put again, an item removed); a last line cut short by a kill is no record.
A file of the earlier one-document form is read as it is."""

import json


def read_queue(path):
    """{"items": [...]} of the items the file holds, in their order."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        document = json.loads(text)
        if isinstance(document, dict) and "items" in document:
            return document
    except json.JSONDecodeError:
        pass
    items = {}
    lines = text.split("\n")
    for n, line in enumerate(lines):
        if not line.strip():
            continue
        try:
            record = json.loads(line)
        except json.JSONDecodeError:
            if n == len(lines) - 1:
                break  # an append cut short
            raise
        if "item" in record:
            items[record["item"]] = record
        elif "remove" in record:
            items.pop(record["remove"], None)
    return {"items": list(items.values())}
