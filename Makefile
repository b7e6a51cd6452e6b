# Thin wrapper around CMake: `make run` shows the door on the demo board, `make test` sets up
# what the tests need and runs every test, `make config` opens the editor on the demo board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BOARD = $(BUILD)/board
# A line per target built rather than one per file, and no word from make about folders.
MAKEFLAGS += --no-print-directory
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_RULE_MESSAGES=OFF

.PHONY: all run config test test-build bench format dist dist-deps screenshots uninstall clean

all:
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The demo board folder: the shipped files are copied in once, so what the editor saves
# there stays between runs.
$(BOARD):
	@mkdir -p $(BOARD)
	@cp -n demo/* $(BOARD)/

run: all $(BOARD)
	@cd $(BOARD) && ../GRINV101
	@echo "Board folder $(BOARD) now holds:" && ls -l $(BOARD)

config: all $(BOARD)
	@cd $(BOARD) && ../GRINCONF

# First what the tests need (tests/tools.txt), installed when missing; then the build and
# every test. A failed run ends with what each failed test said went wrong.
test:
	@bash .ci/deps.sh tests
	@$(MAKE) test-build
	@ctest --test-dir $(BUILD) --progress --output-on-failure --no-tests=error -j $(JOBS) || \
	  { bash tests/failures.sh $(BUILD); exit 1; }

# The build the tests run in: warnings as errors (a plain build has none, for packagers'
# compilers), and the tests, anything they need missing an error. CI's native build is this
# one, so make test's own configure there changes nothing while other stages run its programs.
test-build:
	@$(CONFIGURE) -DGRINBOX_TESTS=ON -DGRINBOX_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The benchmarks, built only here (or by bench/run itself); bench/README.md says what they
# need.
bench:
	@BUILD=$(BUILD) bash bench/run

# Removes what `cmake --install` put in place, by the list of files it wrote.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || \
	  { echo "no $(BUILD)/install_manifest.txt: nothing was installed from $(BUILD)"; exit 1; }
	@xargs -d '\n' rm -fv <$(BUILD)/install_manifest.txt
	@grep '/grinbox/[^/]*$$' $(BUILD)/install_manifest.txt | xargs -r -d '\n' dirname | sort -u | \
	  xargs -r -d '\n' rmdir --ignore-fail-on-non-empty
	@rm $(BUILD)/install_manifest.txt

# Every package for every target, into dist/. The tools are checked first: what is missing
# is named with its Debian packages before anything is built.
DIST ?= dist
dist:
	@bash packaging/dist-tools.sh
	mkdir -p $(DIST)
	for script in packaging/dist-*.sh; do JOBS=$(JOBS) bash $$script $(DIST) || exit 1; done
	ls -l $(DIST)

# The packages `make dist` needs, installed with apt-get (as root).
dist-deps:
	bash packaging/dist-tools.sh --install

# The README's pictures (docs/*.png) from the programs' real screens.
screenshots: all
	tools/screenshots.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(DIST) build-dist-*
