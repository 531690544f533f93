# SPDX-License-Identifier: Apache-2.0
"""Inspecting a scene's objects, and objects that outlive their scene or their object."""

import gc

import pytest

import quenasset


def test_objects_are_sized_iterable_and_looked_up_by_id():
    scene = quenasset.sample_scene()
    objects = list(scene.objects)
    assert len(scene.objects) == len(objects) > 0
    ids = [o.id for o in objects]
    assert len(set(ids)) == len(ids) and None not in ids
    for o in objects[:5]:
        assert scene.objects[o.id] == o and o.id in scene.objects
    assert scene.objects[1].class_name == "KVyxScene"
    missing = max(ids) + 1
    assert missing not in scene.objects and scene.objects.get(missing) is None
    with pytest.raises(KeyError):
        scene.objects[missing]


def test_properties_map_names_to_python_values():
    scene = quenasset.sample_scene()
    by_name = {o.name: o for o in scene.objects}
    brick = by_name["Brick Diffuse"].properties
    assert brick["bitmap_Bitmap"] == ["textures/red_brick.png"]
    assert brick["bitmap_UOffset"] == 0.25 and isinstance(brick["bitmap_UOffset"], float)
    assert brick["bitmap_RealWorldScale"] == quenasset.Distance(1.2, "m")
    checker = by_name["Tile Checker"].properties
    assert checker["checker_RepeatX"] is False
    assert checker["checker_color1"] == (0.1, 0.2, 0.5, 1.0)
    with pytest.raises(TypeError):
        checker["checker_RepeatX"] = True  # read-only
    for o in scene.objects:
        for name, value in o.properties.items():
            assert isinstance(name, str)
            assert value is None or isinstance(
                value, (bool, int, float, str, bytes, tuple, list, quenasset.Distance))


def test_sources_and_destinations_are_the_two_ends_of_each_connection():
    scene = quenasset.sample_scene()
    by_name = {o.name: o for o in scene.objects}
    assert {o.name for o in by_name["Wall"].sources} >= {"Wall Mesh", "Wall Brick"}
    assert by_name["Wall"] in by_name["Wall Brick"].destinations
    for o in scene.objects:
        for source in o.sources:
            assert o in source.destinations


def test_conversions_change_the_scene_in_place_and_its_objects_follow():
    scene = quenasset.sample_scene()
    legacy = scene.objects[14]  # "Brick Diffuse", a legacy texture
    wall = next(o for o in scene.objects if o.name == "Wall")
    report = quenasset.convert(scene, quenasset.default_library())
    replaced = [c for c in report.changes if c.kind == "replaced" and c.replaced.id == 14]
    assert replaced
    with pytest.raises(ValueError, match="no longer exists"):
        legacy.name
    assert repr(legacy).startswith("<quenasset.Object")
    # Objects that lived on keep their id; the replacements (made now) have none.
    assert wall.id == 26 and wall.name == "Wall"
    new = [o for o in scene.objects if o.id is None]
    assert {o.name for o in new} >= {c.name for c in replaced}


def test_an_object_outlives_its_scene():
    scene = quenasset.sample_scene()
    obj = scene.objects[26]
    related = obj.sources
    del scene
    gc.collect()
    for read in (lambda o: o.name, lambda o: o.id, lambda o: o.class_name,
                 lambda o: o.properties, lambda o: o.sources, lambda o: o.destinations):
        for o in [obj] + related:
            with pytest.raises(ValueError, match="dropped"):
                read(o)
    assert "dropped" in repr(obj)
    assert obj != related[0]


def test_save_writes_the_scene_it_holds(tmp_path):
    scene = quenasset.sample_scene()
    scene.save(tmp_path / "copy.json")
    again = quenasset.load_scene(tmp_path / "copy.json")
    assert again.to_text() == scene.to_text()
    assert len(again.objects) == len(scene.objects)
