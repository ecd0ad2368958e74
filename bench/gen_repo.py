#!/usr/bin/env python3
"""Generates a large repository for the end-to-end benchmarks.

N repository skills (with test files for every tenth) spread over packages/p<k>/ with scopes of
every kind, plus M installed packages exporting four skills each (three public, one private),
all reached through one dependency boundary whose rule scopes them to apps/web/. Every second
repository skill is an Agent Skills folder (<name>/SKILL.md) whose frontmatter has the shape
real ones have: name, description (some folded over lines), license, a nested metadata: block
and, for some, a list of allowed tools.
"""
import json
import os
import sys

TOPICS = ["auth", "api", "ui", "testing", "db", "perf", "security", "release", "docs", "ci"]
TAGS = ["new", "legacy", "breaking-change", "migration", "howto", "reference"]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def skill(name, i):
    return (
        "---\n"
        # Quoted: a scoped package's "@" may not start a plain YAML scalar.
        f"name: \"{name}\"\n"
        f"description: How to handle case {i} of the {TOPICS[i % 10]} area without surprises.\n"
        f"topics: [{TOPICS[i % 10]}, {TOPICS[(i * 7) % 10]}]\n"
        f"tags: [{TAGS[i % 6]}]\n"
        "---\n\n"
        f"# {name}\n\n" + ("Some guidance for this skill. " * 20) + "\n"
    )


def agent_skill(name, i):
    topic = TOPICS[i % 10]
    if i % 4 == 1:
        description = (">\n"
                       f"  How to handle case {i} of the {topic} area without surprises.\n"
                       f"  Use when editing {topic} code or when the user mentions {topic}.\n")
    else:
        description = (f"How to handle case {i} of the {topic} area without surprises. "
                       f"Use when editing {topic} code or when the user mentions {topic}.\n")
    tools = "allowed-tools:\n  - Read\n  - Grep\n  - Bash(npm test:*)\n" if i % 4 == 3 else ""
    return (
        "---\n"
        f"name: s{i}\n"
        f"description: {description}"
        "license: MIT\n"
        "metadata:\n"
        "  author: bench\n"
        f"  version: \"1.{i % 10}\"\n"
        f"{tools}"
        "---\n\n"
        f"# {name}\n\n" + ("Some guidance for this skill. " * 20) + "\n"
    )


def main():
    root = sys.argv[1]
    n_repo = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    n_pkg = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    groups = 100
    rules = []
    for g in range(groups):
        skills = []
        for j in range(n_repo // groups):
            i = g * (n_repo // groups) + j
            if i % 2:
                rel = f"packages/p{g}/skills/s{i}/SKILL.md"
                write(os.path.join(root, rel), agent_skill(f"Skill {i}", i))
            else:
                rel = f"packages/p{g}/skills/s{i}.md"
                write(os.path.join(root, rel), skill(f"Skill {i}", i))
            if i % 10 == 0:
                test_rel = f"packages/p{g}/skills/s{i}.test.md"
                write(os.path.join(root, test_rel),
                      f"# Tests: s{i}.md\n\n## Validation: Basic\nPrompt: What about case {i}?\n"
                      "Success criteria:\n  - Answers it\n")
                skills.append(test_rel)
            skills.append(rel)
        # Scopes of every kind; as in real repositories, only a few groups apply everywhere.
        universal = "**" if g in (2, 50) else "packages/p%d/docs/**" % g
        scope = ["packages/p%d/**" % g, "packages/p%d/src/*.ts" % g, universal,
                 "packages/p%d/{a,b}/**" % g][g % 4]
        rules.append({"Scope": scope, "Skills": skills, "DependencyBoundary": ""})
    deps = {}
    for p in range(n_pkg):
        name = f"@bench/pkg{p}" if p % 2 else f"pkg{p}"
        deps[name] = "^1.0.0"
        base = os.path.join(root, "node_modules", name)
        write(os.path.join(base, "package.json"),
              json.dumps({"name": name, "version": f"1.{p}.0", "quindle": True}))
        for k in range(3):
            write(os.path.join(base, "quindle", "public", f"s{k}.md"), skill(f"{name} {k}", p + k))
        write(os.path.join(base, "quindle", "private", "dev.md"), skill(f"{name} dev", p))
    write(os.path.join(root, "package.json"), json.dumps({"name": "bench", "dependencies": deps}))
    # The packages' public skills apply to the application that depends on them.
    rules.append({"Scope": "apps/web/**", "Skills": [], "DependencyBoundary": "."})
    write(os.path.join(root, "quindle.json"),
          json.dumps({"Version": 4, "Rules": rules}, indent=2))


if __name__ == "__main__":
    main()
