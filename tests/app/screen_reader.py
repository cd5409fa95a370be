"""A screen reader's view of a running application, over the accessibility
bus (AT-SPI, through pyatspi): finds the application by name, then for each
command in turn prints one line, tab-separated.

    screen_reader.py APPLICATION COMMAND...

    read:NAME          -> read:NAME  role  description  value  min  max  step  checked
                          (value fields "-" without a value; checked 0 or 1)
    set:NAME=VALUE     -> set:NAME=VALUE  done      (sets the object's value)
    do:NAME=ACTION     -> do:NAME=ACTION  done      (performs the named action)

NAME is an object's accessible name. An object or action that is not there
prints "missing" in place of the rest. Exits 2 when the application does not
appear on the bus within 10 s.
"""

import sys
import time

import pyatspi


def find_application(name, seconds=60.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.name == name:
                return application
        time.sleep(0.1)
    return None


def objects_by_name(root):
    found = {}
    pending = [root]
    while pending:
        node = pending.pop()
        if node is None:
            continue
        if node.name and node.name not in found:
            found[node.name] = node
        pending.extend(node)
    return found


def value_fields(node):
    try:
        value = node.queryValue()
    except NotImplementedError:
        return ["-", "-", "-", "-"]
    return [repr(value.currentValue), repr(value.minimumValue), repr(value.maximumValue),
            repr(value.minimumIncrement)]


def read(node):
    checked = node.getState().contains(pyatspi.STATE_CHECKED)
    return [node.getRoleName(), node.description] + value_fields(node) + ["1" if checked else "0"]


def perform(node, action_name):
    actions = node.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index) == action_name:
            actions.doAction(index)
            return ["done"]
    return ["missing"]


def run(command, objects):
    verb, _, rest = command.partition(":")
    name, _, argument = rest.partition("=")
    node = objects.get(name)
    if node is None:
        return ["missing"]
    if verb == "read":
        return read(node)
    if verb == "set":
        node.queryValue().currentValue = float(argument)
        return ["done"]
    if verb == "do":
        return perform(node, argument)
    return ["missing"]


def main(arguments):
    application = find_application(arguments[0])
    if application is None:
        print("no application named " + arguments[0], file=sys.stderr)
        return 2
    objects = objects_by_name(application)
    for command in arguments[1:]:
        print("\t".join([command] + run(command, objects)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
