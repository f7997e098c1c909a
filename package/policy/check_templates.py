#!/usr/bin/env python3
"""Checks the Group Policy templates against the programs' policy table.

  check_templates.py --table POLICY_TABLE_DUMP FOLDER

FOLDER holds keepmark.admx, en-US/keepmark.adml and keepmark.adm. The table
comes from the program that prints it (policy_table_dump), so the check sees
what the programs read. Checked: both XML files are well formed; every string
and presentation the ADMX names exists in the ADML, and every control of a
presentation names an element of the policy that uses it; every value the
ADMX and the ADM write is in the table with its name, registry type and range
(allowed values), under the table's key, and every table value is written by
each template exactly once; every string the ADM names is in its [strings].
Exit 0 when all holds, 1 with one line per fault otherwise.
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = '{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}'


def load_table(program):
    out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    return data['key'], {v['name']: v for v in data['values']}


def expected(row):
    """The table row as the templates must describe it: type and the set of
    numbers (or the text's longest length)."""
    if row['type'] == 'REG_DWORD':
        allowed = row['allowed'] or list(range(row['min'], row['max'] + 1))
        return ('REG_DWORD', (row['min'], row['max']), frozenset(allowed))
    return ('REG_SZ', row['max'], None)


def compare(template, seen, key, table, faults):
    """seen: list of (key, value name, description) where description is
    ('REG_DWORD', (min, max) or None, frozenset of values or None) or
    ('REG_SZ', maxlen, None)."""
    counts = {}
    for k, name, desc in seen:
        counts[name] = counts.get(name, 0) + 1
        if k != key:
            faults.append(f'{template}: "{name}" is written under "{k}", the programs read "{key}"')
        row = table.get(name)
        if row is None:
            faults.append(f'{template}: "{name}" is not a value the programs read')
            continue
        want = expected(row)
        if desc[0] != want[0]:
            faults.append(f'{template}: "{name}" is {desc[0]}, the programs read {want[0]}')
        elif want[0] == 'REG_DWORD':
            rng, values = desc[1], desc[2]
            if values is not None and values != want[2]:
                faults.append(f'{template}: "{name}" offers {sorted(values)}, the programs take {sorted(want[2])}')
            if rng is not None and rng != want[1]:
                faults.append(f'{template}: "{name}" ranges {rng[0]}..{rng[1]}, the programs take {want[1][0]}..{want[1][1]}')
        elif desc[1] != want[1]:
            faults.append(f'{template}: "{name}" holds {desc[1]} characters, the programs take {want[1]}')
    for name in table:
        if counts.get(name, 0) != 1:
            faults.append(f'{template}: "{name}" is written {counts.get(name, 0)} times (once expected)')


def check_admx(folder, key, table, faults):
    admx_path = os.path.join(folder, 'keepmark.admx')
    adml_path = os.path.join(folder, 'en-US', 'keepmark.adml')
    try:
        admx = ET.parse(admx_path).getroot()
        adml = ET.parse(adml_path).getroot()
    except ET.ParseError as e:
        faults.append(f'not well formed: {e}')
        return
    strings = {s.get('id') for s in adml.iter(NS + 'string')}
    presentations = {p.get('id'): p for p in adml.iter(NS + 'presentation')}
    admx_text = open(admx_path, encoding='utf-8').read()
    for ref in re.findall(r'\$\(string\.([^)]+)\)', admx_text):
        if ref not in strings:
            faults.append(f'keepmark.admx: string "{ref}" is not in keepmark.adml')
    categories = {c.get('name') for c in admx.iter(NS + 'category')}
    for parent in admx.iter(NS + 'parentCategory'):
        if parent.get('ref') not in categories:
            faults.append(f'keepmark.admx: category "{parent.get("ref")}" is not defined')
    seen = []
    for policy in admx.iter(NS + 'policy'):
        pname = policy.get('name')
        pkey = policy.get('key')
        if policy.get('class') != 'Machine':
            faults.append(f'keepmark.admx: policy "{pname}" is not per machine')
        elements = policy.find(NS + 'elements')
        element_ids = set()
        if policy.get('valueName'):
            values = set()
            for state in ('enabledValue', 'disabledValue'):
                node = policy.find(NS + state)
                dec = node.find(NS + 'decimal') if node is not None else None
                if dec is None:
                    faults.append(f'keepmark.admx: policy "{pname}" has no decimal {state}')
                else:
                    values.add(int(dec.get('value')))
            seen.append((pkey, policy.get('valueName'), ('REG_DWORD', None, frozenset(values))))
        if elements is not None:
            for el in elements:
                tag = el.tag[len(NS):]
                element_ids.add(el.get('id'))
                ekey = el.get('key', pkey)
                name = el.get('valueName')
                if tag == 'decimal':
                    if el.get('storeAsText') == 'true':
                        seen.append((ekey, name, ('REG_SZ', None, None)))
                    else:
                        seen.append((ekey, name, ('REG_DWORD', (int(el.get('minValue', '0')),
                                                                int(el.get('maxValue', '9999'))), None)))
                elif tag == 'enum':
                    values = set()
                    for item in el.iter(NS + 'item'):
                        dec = item.find(NS + 'value/' + NS + 'decimal')
                        if dec is None:
                            faults.append(f'keepmark.admx: an item of "{name}" is not a decimal')
                        else:
                            values.add(int(dec.get('value')))
                    seen.append((ekey, name, ('REG_DWORD', None, frozenset(values))))
                elif tag == 'boolean':
                    seen.append((ekey, name, ('REG_DWORD', None, frozenset({0, 1}))))
                elif tag == 'text':
                    if el.get('expandable') == 'true':
                        seen.append((ekey, name, ('REG_EXPAND_SZ', None, None)))
                    else:
                        seen.append((ekey, name, ('REG_SZ', int(el.get('maxLength', '1023')), None)))
                else:
                    faults.append(f'keepmark.admx: element <{tag}> of "{pname}" is not checked here')
        pres = policy.get('presentation')
        if pres:
            pid = re.fullmatch(r'\$\(presentation\.([^)]+)\)', pres)
            if not pid or pid.group(1) not in presentations:
                faults.append(f'keepmark.admx: presentation {pres} of "{pname}" is not in keepmark.adml')
            else:
                refs = {c.get('refId') for c in presentations[pid.group(1)] if c.get('refId')}
                for missing in sorted(element_ids - refs):
                    faults.append(f'keepmark.adml: presentation "{pid.group(1)}" shows no control for "{missing}"')
                for extra in sorted(refs - element_ids):
                    faults.append(f'keepmark.adml: presentation "{pid.group(1)}" names "{extra}", no element of "{pname}"')
        elif element_ids:
            faults.append(f'keepmark.admx: policy "{pname}" has elements but no presentation')
    compare('keepmark.admx', seen, key, table, faults)


def check_adm(folder, key, table, faults):
    text = open(os.path.join(folder, 'keepmark.adm'), encoding='utf-8').read()
    body, _, strings_part = text.partition('[strings]')
    strings = set(re.findall(r'^(\w+)=', strings_part, re.M))
    for ref in re.findall(r'!!(\w+)', body):
        if ref not in strings:
            faults.append(f'keepmark.adm: string "{ref}" is not in [strings]')
    # Tokens outside comments; quoted strings kept whole.
    tokens = []
    for line in body.splitlines():
        line = line.split(';', 1)[0]
        tokens += re.findall(r'"[^"]*"|\S+', line)
    seen = []
    keys = []  # KEYNAME in effect: per category, and per policy or part when given
    current_key = None
    policy_value = None  # (name, values) of the policy's own VALUENAME
    part = None
    i = 0

    def unquote(t):
        return t[1:-1] if t.startswith('"') else t

    while i < len(tokens):
        t = tokens[i]
        if t == 'CATEGORY':
            keys.append(current_key)
            i += 2
            continue
        if t == 'END' and tokens[i + 1] == 'CATEGORY':
            current_key = keys.pop() if keys else None
            i += 2
            continue
        if t == 'KEYNAME':
            current_key = unquote(tokens[i + 1])
            if part is not None:
                part['key'] = current_key
            i += 2
            continue
        if t == 'POLICY':
            policy_value = {'name': None, 'values': set(), 'key': current_key}
            i += 2
            continue
        if t == 'END' and tokens[i + 1] == 'POLICY':
            if policy_value and policy_value['name']:
                seen.append((policy_value['key'], policy_value['name'],
                             ('REG_DWORD', None, frozenset(policy_value['values']))))
            policy_value = None
            i += 2
            continue
        if t == 'PART':
            part = {'kind': tokens[i + 2], 'name': None, 'min': 0, 'max': 9999, 'values': set(),
                    'maxlen': 1023, 'key': current_key}
            i += 3
            continue
        if t == 'END' and tokens[i + 1] == 'PART':
            kind = part['kind']
            if kind == 'NUMERIC':
                seen.append((part['key'], part['name'], ('REG_DWORD', (part['min'], part['max']), None)))
            elif kind == 'DROPDOWNLIST':
                seen.append((part['key'], part['name'], ('REG_DWORD', None, frozenset(part['values']))))
            elif kind == 'EDITTEXT':
                seen.append((part['key'], part['name'], ('REG_SZ', part['maxlen'], None)))
            elif kind == 'CHECKBOX':
                seen.append((part['key'], part['name'], ('REG_DWORD', None, frozenset({0, 1}))))
            else:
                faults.append(f'keepmark.adm: part {kind} of "{part["name"]}" is not checked here')
            part = None
            i += 2
            continue
        if t == 'VALUENAME':
            name = unquote(tokens[i + 1])
            if part is not None:
                part['name'] = name
            elif policy_value is not None:
                policy_value['name'] = name
            i += 2
            continue
        if t in ('VALUEON', 'VALUEOFF') and policy_value is not None:
            if tokens[i + 1] == 'NUMERIC':
                policy_value['values'].add(int(tokens[i + 2]))
                i += 3
            else:
                faults.append(f'keepmark.adm: {t} of "{policy_value["name"]}" is not NUMERIC')
                i += 2
            continue
        if part is not None and t in ('MIN', 'MAX', 'MAXLEN'):
            part[{'MIN': 'min', 'MAX': 'max', 'MAXLEN': 'maxlen'}[t]] = int(tokens[i + 1])
            i += 2
            continue
        if part is not None and t == 'VALUE' and tokens[i + 1] == 'NUMERIC':
            part['values'].add(int(tokens[i + 2]))
            i += 3
            continue
        if t == 'TXTCONVERT' and part is not None:
            part['kind'] = 'TEXT-NUMERIC'
        i += 1
    compare('keepmark.adm', seen, key, table, faults)


def main():
    args = sys.argv[1:]
    if len(args) != 3 or args[0] != '--table':
        print(__doc__, file=sys.stderr)
        return 2
    key, table = load_table(args[1])
    faults = []
    check_admx(args[2], key, table, faults)
    check_adm(args[2], key, table, faults)
    for f in faults:
        print(f)
    if not faults:
        print(f'templates agree with the {len(table)} policy values the programs read')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
