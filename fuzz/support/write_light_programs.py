#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the scene-program seeds that build a photometric light, a daylight portal and a
daylight system (fuzz/corpus/scene_program/light-*), encoding each step as ScenePrograms.cpp
reads it. The name tables are read from ScenePrograms.cpp itself, so the seeds follow them;
when the steps themselves change, change the encoder below to match and run it again:

    python3 fuzz/support/write_light_programs.py
"""

import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = (HERE / "ScenePrograms.cpp").read_text()
CORPUS = HERE.parent / "corpus" / "scene_program"


def table(name):
    body = re.search(r"\b%s\[\]\s*=\s*\{(.*?)\};" % name, SOURCE, re.S).group(1)
    return re.findall(r'"((?:[^"\\]|\\.)*)"', body)


def data_types():
    body = re.search(r"kDataTypes\[\]\s*=\s*\{(.*?)\};", SOURCE, re.S).group(1)
    return re.findall(r"&(\w+)", body)


OBJECTS = table("kObjectNames")
PROPERTIES = table("kPropertyNames")
PATHS = table("kParameterPaths")
CLASSES = table("kClassNames")
SCHEMAS = table("kSchemaNames")
TYPES = table("kAssetTypes")
DEFINITIONS = table("kDefinitionNames")
DATA_TYPES = data_types()
CODES = [0, 1, 2, 3, 48, 861693276, 941707697, -1]  # SetSomeValue's integer codes


class Program:
    """The reads of ProgramReader, written instead of read."""

    def __init__(self, first):
        self.bytes = bytearray([first])  # the first byte: flags, and the library's root flag
        self.objects = ["root"]  # the program's objects, as `Made::objects` holds them
        self.schemas = 0
        self.definitions = 0

    def byte(self, value):
        self.bytes.append(value & 0xFF)

    def below(self, count, value):
        assert 0 <= value < count
        self.byte(value)
        self.byte(value >> 8)

    def flag(self, value):
        self.byte(1 if value else 0)

    def name(self, names, value):
        self.byte(0)  # below 240: a name of the table
        self.below(len(names), names.index(value))

    def real(self, value):
        quarters = int(round(value * 4))
        assert -128 <= quarters < 128
        self.byte(0)  # below 200: a small value
        self.byte(quarters)

    # ---- library steps (an extended program: eight kinds) ----

    def schema(self, name, asset_type):
        self.below(8, 0)
        if self.schemas:
            self.flag(True)  # no parent
        self.name(SCHEMAS, name)
        self.name(TYPES, asset_type)
        self.schemas += 1

    def definition(self, name, schema):
        self.below(8, 1)
        if self.schemas:
            self.byte(255)  # with a schema
            self.below(self.schemas, schema)
        self.name(DEFINITIONS, name)
        self.definitions += 1

    def scalar(self, definition, name, value):
        self.below(8, 5)
        self.below(self.definitions, definition)  # no instances: no flag is read
        self.name(PROPERTIES, name)
        self.flag(False)  # not a distance
        self.below(9, 2)
        self.real(value)
        self.flag(False)  # no unit

    # ---- scene steps (an extended program: thirteen kinds) ----

    def create(self, class_name, name):
        self.below(13, 0)
        self.below(1, 0)  # the scene, the only document
        self.below(len(CLASSES), CLASSES.index(class_name))
        self.name(OBJECTS, name)
        self.objects.append(name + "#" + str(len(self.objects)))
        return len(self.objects) - 1

    def add_child(self, node, child):
        self.below(13, 6)
        self.below(len(self.objects), node)
        self.below(len(self.objects), child)
        self.below(3, 0)

    def set_attribute(self, node, attribute):
        self.below(13, 6)
        self.below(len(self.objects), node)
        self.below(len(self.objects), attribute)
        self.below(3, 2)

    def parameter_double(self, target, path, value):
        self.below(13, 8)
        self.below(len(self.objects), target)
        self.below(len(PATHS), PATHS.index(path))
        self.below(len(DATA_TYPES), DATA_TYPES.index("DTDouble"))
        self.below(7, 3)
        self.real(value)

    def parameter_code(self, target, path, code):
        self.below(13, 8)
        self.below(len(self.objects), target)
        self.below(len(PATHS), PATHS.index(path))
        self.below(len(DATA_TYPES), DATA_TYPES.index("DTInteger"))
        self.below(7, 1)
        self.flag(True)  # one of the codes
        self.below(len(CODES), CODES.index(code))

    def light_node(self, parent, name="x"):
        node = self.create("KVyxNode", name)
        light = self.create("KVyxLight", name)
        self.add_child(parent, node)
        self.set_attribute(node, light)
        return light


def library(program, definition, asset_type, properties):
    program.below(64, 2 + len(properties))  # the number of library steps
    program.schema("Other", asset_type)
    program.definition(definition, 0)
    for name, value in properties:
        program.scalar(0, name, value)


def photometric_light():
    # 0x10 extended, 0x08 the image process passed in.
    program = Program(0x18)
    library(program, "GenericPhotometricLight", "lightappearance",
            [("intensity", 1.5), ("hotSpot", 20.0)])
    light = program.light_node(0)
    program.parameter_double(light, "Dunmo|TPointParameters|intensity", 30.0)
    program.parameter_double(light, "Dunmo|TPointParameters|multiplier", 2.0)
    program.parameter_code(light, "Dunmo|TPointParameters|BlockID_0_ParameterID_1", 1)
    program.parameter_double(light, "Dunmo|TPointSpotlight|hotSpot", 30.0)
    program.parameter_double(light, "Dunmo|TPointSpotlight|falloff", 31.5)
    program.create("KVyxImageProcessSimpleToneMapper", "x")
    return program


def daylight_portal():
    # 0x10 extended, 0x40 a cloned processor.
    program = Program(0x50)
    library(program, "DaylightPortal", "lightappearance", [("multiplier", 2.0)])
    light = program.light_node(0)
    program.parameter_code(light, "Dunmo|ClassIDa", 861693276)
    program.parameter_code(light, "Dunmo|ClassIDb", 941707697)
    program.parameter_code(light, "Dunmo|SuperClassID", 48)
    program.parameter_double(light, "Dunmo|FAreaParameters", 1.0)
    return program


def daylight_system():
    # 0x10 extended, 0x04 the processor attached to the scene.
    program = Program(0x14)
    library(program, "SunAndSky", "environment", [("cutoff_threshold", 0.25)])
    compass = program.create("KVyxNode", "Compass")
    program.add_child(0, compass)
    middle = program.create("KVyxNode", "x")
    program.add_child(compass, middle)
    sun = program.light_node(middle)
    program.light_node(middle)
    program.parameter_double(sun, "Dunmo|TexSkyParams|cutoff", 0.5)
    return program


if __name__ == "__main__":
    CORPUS.mkdir(parents=True, exist_ok=True)
    for name, build in [("light-photometric", photometric_light),
                        ("light-daylight-portal", daylight_portal),
                        ("light-daylight-system", daylight_system)]:
        (CORPUS / name).write_bytes(bytes(build().bytes))
        print(CORPUS / name)
