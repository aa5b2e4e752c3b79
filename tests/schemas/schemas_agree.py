"""The JSON Schemas shipped for the files a user writes by hand say what the programs take.

Each document below is validated against its schema and given to the program that reads it; both
must accept it, or both refuse it. A refusal by the program names the JSON path of the fault.
Run by ctest: schemas_agree.py RESOURCES_DIR WIDGETS_BINARY APP_BINARY
"""

import json
import os
import subprocess
import sys
import tempfile

import jsonschema

resources, widgets, app = sys.argv[1:4]


def schema(name):
    with open(os.path.join(resources, "schemas", name), encoding="utf-8") as f:
        document = json.load(f)
    jsonschema.Draft202012Validator.check_schema(document)
    return jsonschema.Draft202012Validator(document)


STATE = {"bpm": 128, "isPlaying": True, "timeSignatureTop": 4, "timeSignatureBottom": 4,
         "accents": ["hardDownbeat", "beat", "beat", "beat"]}
PRESET = {"id": "6F1C2A4E-8B0D-4C1E-9A57-3D2B1E0F4A6C", "displayName": "Warm-up", "bpm": 80,
          "timeSignatureTop": 4, "timeSignatureBottom": 4, "subdivisionImageName": "Subdivisions/4_1",
          "accents": [2, 1, 1, 1]}


def changed(base, **members):
    document = dict(base)
    for key, value in members.items():
        if value is ...:
            del document[key]
        else:
            document[key] = value
    return document


# (what, document, what a refusal says: the JSON path of the fault; None: taken)
STATES = [
    ("the example", STATE, None),
    ("a running timer", changed(STATE, dailyTotalStart=818928000.5, dailyTotalEnd=818931600,
                                dailyTotalFrozenSeconds=754), None),
    ("null timer members", changed(STATE, dailyTotalStart=None, dailyTotalEnd=None, dailyTotalFrozenSeconds=None),
     None),
    ("an integral real tempo", changed(STATE, bpm=120.0), None),
    ("an unknown member", changed(STATE, colour="red"), None),
    ("no accents", changed(STATE, accents=[]), None),
    ("no tempo", changed(STATE, bpm=...), 'no value for the key "bpm"'),
    ("a fractional tempo", changed(STATE, bpm=120.5), "bpm:"),
    ("a tempo beyond 64 bits", changed(STATE, bpm=2 ** 63), "bpm:"),
    ("a string for playing", changed(STATE, isPlaying="yes"), "isPlaying:"),
    ("an unknown accent", changed(STATE, accents=["hardDownbeat", "loud"]), "accents[1]:"),
    ("a string date", changed(STATE, dailyTotalStart="2026-01-01"), "dailyTotalStart:"),
    ("a fractional frozen total", changed(STATE, dailyTotalFrozenSeconds=1.5), "dailyTotalFrozenSeconds:"),
    ("an array", [STATE], "expected an object"),
]

PRESETS = [
    ("the example", [PRESET], None),
    ("none", [], None),
    ("a lower-case id and other accents", [changed(PRESET, id=PRESET["id"].lower(), accents=[0, 3, -1])], None),
    ("an unknown member", [changed(PRESET, colour="red")], None),
    ("no name", [changed(PRESET, displayName=...)], '[0]: no value for the key "displayName"'),
    ("an id that is no UUID", [PRESET, changed(PRESET, id="preset-1")], "[1].id:"),
    ("a fractional accent", [changed(PRESET, accents=[2, 1.5])], "[0].accents[1]:"),
    ("a string tempo", [changed(PRESET, bpm="fast")], "[0].bpm:"),
    ("one preset, not an array", PRESET, "expected an array"),
]


def run(args):
    return subprocess.run(args, capture_output=True, text=True, check=False)


failures = []


def agree(kind, what, document, path, valid, result):
    taken = result.returncode == 0
    if valid != (path is None) or taken != (path is None):
        failures.append(f"{kind}, {what}: schema {'takes' if valid else 'refuses'}, program "
                        f"{'takes' if taken else 'refuses'} ({result.stderr.strip()})")
    elif path and path not in result.stderr:
        failures.append(f"{kind}, {what}: the refusal does not say {path}: {result.stderr.strip()}")


states = schema("content-state.schema.json")
for what, document, path in STATES:
    result = run([widgets, "activity", "state", "--json", json.dumps(document)])
    agree("content state", what, document, path, states.is_valid(document), result)

presets = schema("presets.schema.json")
with tempfile.TemporaryDirectory() as folder:
    for what, document, path in PRESETS:
        file = os.path.join(folder, "presets.json")
        with open(file, "w", encoding="utf-8") as f:
            json.dump(document, f)
        result = run([app, "--store", folder, "publish", "--presets", file])
        agree("presets", what, document, path, presets.is_valid(document), result)

# Each schema's example is one the program takes (above, as "the example").
assert states.schema["examples"][0]["accents"] and presets.schema["examples"][0]

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
