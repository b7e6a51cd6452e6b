# Thin wrapper around CMake: `make run` shows the door on the demo board, `make test` runs
# every test, `make config` opens the editor on the demo board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BOARD = $(BUILD)/board

.PHONY: all run config test format dist dist-deps screenshots clean

all:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The demo board folder: the shipped files are copied in once, so what the editor saves
# there stays between runs.
$(BOARD):
	mkdir -p $(BOARD)
	cp -n demo/* $(BOARD)/

run: all $(BOARD)
	cd $(BOARD) && ../GRINV101
	@echo "Board folder $(BOARD) now holds:" && ls -l $(BOARD)

config: all $(BOARD)
	cd $(BOARD) && ../GRINCONF

# Tests build with warnings as errors (a plain build does not, for packagers' compilers);
# without GoogleTest there are none, and that fails rather than passing with nothing run.
test:
	cmake -S . -B $(BUILD) -DGRINBOX_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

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
