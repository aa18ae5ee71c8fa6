"""The table of fuzz targets the seed writers know: a target's folder (where CMake registers
it), its seeds and its dictionary."""


class Target:
    def __init__(self, folder, name):
        self.folder = folder
        self.name = name
        self.seeds = None
        self.dictionary = None


TARGETS = {}


def _target(folder, name):
    if name not in TARGETS:
        TARGETS[name] = Target(folder, name)
    elif TARGETS[name].folder != folder:
        raise SystemExit(f'{name}: two folders')
    return TARGETS[name]


def seeds(folder, name):
    """Registers a function answering {file name: bytes} as the target's seeds."""
    def register(function):
        _target(folder, name).seeds = function
        return function
    return register


def dictionary(folder, name):
    """Registers a function answering the target's dictionary tokens (str or bytes)."""
    def register(function):
        _target(folder, name).dictionary = function
        return function
    return register
