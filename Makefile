# The newcomer's commands. Everything goes through scripts/bootstrap, which installs what
# is missing and builds.
PRESET ?= default
BUILD  := build/$(PRESET)
OUT    := $(BUILD)/out
DEMO   := build/demo

.PHONY: all build demo test bench install install-built clean office-day polling-load screenshot desktop-screenshot

all: build

build:
	scripts/bootstrap $(PRESET)

test: build
	ctest --preset $(PRESET)

bench: build
	$(BUILD)/bench/taven_bench
	$(BUILD)/bench/taven_app_bench

# A ready program directory under build/demo, then the program started in it. Each target
# that makes build/demo anew refuses while a program still runs there.
demo: build
	scripts/refuse-busy $(DEMO)
	rm -rf $(DEMO)
	cmake --install $(BUILD) --prefix $(DEMO) >/dev/null
	$(DEMO)/tavenadm demo $(DEMO)
	@if [ -x $(DEMO)/TAVENL ]; then cd $(DEMO) && ./TAVENL; \
	else echo "demo: program directory prepared in $(DEMO):"; ls $(DEMO); \
	echo "demo: the program TAVENL is not built yet; try $(DEMO)/tavenadm users $(DEMO)"; fi

# docs/main-window.png: the installed program, driven headless on a fresh demo directory.
screenshot: build
	scripts/refuse-busy $(DEMO)
	rm -rf $(DEMO)
	cmake --install $(BUILD) --prefix $(DEMO) >/dev/null
	$(DEMO)/tavenadm demo $(DEMO) >/dev/null
	cd $(DEMO) && TAVEN_DISPLAY=headless TAVEN_DRIVE=$(abspath docs/screenshot.drive) ./TAVENL >/dev/null
	cp $(DEMO)/main-window.png docs/main-window.png

# docs/desktop.png: the installed program on a desktop of its own (Xvfb and a window
# manager), main window and compose dialog each in an OS window.
desktop-screenshot: build
	scripts/refuse-busy $(DEMO)
	rm -rf $(DEMO)
	cmake --install $(BUILD) --prefix $(DEMO) >/dev/null
	$(DEMO)/tavenadm demo $(DEMO) >/dev/null
	docs/desktop-screenshot.sh $(DEMO) docs/desktop.png

# 25 and 40 driven workstations polling as fast as they can while five send, on record
# files and on a PostgreSQL server: sends ok/total and the worst send wait.
polling-load: build
	TAVEN_OUT=$(abspath $(OUT)) $(BUILD)/bench/taven_polling_load $(LOAD_ARGS)

# Five driven workstations on one program directory for a virtual working day.
office-day: build
	TAVEN_OUT=$(abspath $(OUT)) build/$(PRESET)/tests/app_office_day_test

install: build
	@test -n "$(PREFIX)" || { echo "usage: make install PREFIX=DIR"; exit 2; }
	@$(MAKE) --no-print-directory install-built PREFIX=$(PREFIX)

# What is built, without building: stripped, since workstations need no debug information
# (the build keeps it for whoever debugs there).
install-built:
	@test -n "$(PREFIX)" || { echo "usage: make install-built PREFIX=DIR"; exit 2; }
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

clean:
	rm -rf build
