# Snapveil: `make run` builds and starts the program with its local account service,
# `make test` builds and runs every test.
BUILD_DIR ?= build
UI_DIR := ui
SERVICE_BIN := $(BUILD_DIR)/service/snapveil-account-service

# The account service the page is built for: its address and public (anonymous) key are fixed
# when the page is built. Both empty: accounts are not configured, and the desktop program
# stays behind its sign-in gate. `make run` and `make test` set both for their own service.
ACCOUNT_SERVICE_URL ?=
ACCOUNT_SERVICE_ANON_KEY ?=

# `make run`: the local account service on loopback, its data in the user's XDG data folder.
LOCAL_ACCOUNT_DATA ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/com.snapveil.desktop/account-service
LOCAL_ACCOUNT_PORT ?= 47615
# `make test`: the end-to-end tests' account service, set up once in the build folder and
# copied by every test, on a port of this checkout's own (tests of several checkouts may run
# at once on one machine).
E2E_ACCOUNT_DATA := $(BUILD_DIR)/e2e-account-service
E2E_ACCOUNT_PORT ?= $(shell printf '%s' '$(CURDIR)' | cksum | awk '{ print 30000 + $$1 % 20000 }')

# Debian and npm packages: those of the program (`make run`), and with them those of the tests
# and of the benchmarks (scripts/install-deps). The page is built and tested with the Node.js
# that scripts/install-node puts into the build folder, first on the PATH of every recipe.
DEPS_STAMP := $(BUILD_DIR)/.deps-program
TEST_DEPS_STAMP := $(BUILD_DIR)/.deps-tests
BENCH_DEPS_STAMP := $(BUILD_DIR)/.deps-bench
NODE_PREFIX := $(abspath $(BUILD_DIR))/node
export PATH := $(NODE_PREFIX)/bin:$(PATH)
PAGE_SOURCES := $(shell find $(UI_DIR) assets \( -path $(UI_DIR)/node_modules -o -path $(UI_DIR)/dist \) -prune \
	-o -type f ! -name '*.test.ts' ! -name '*.test.tsx' -print)

# In the order `make test` starts them: the longest first (the end-to-end tests, one at a time
# where the system gives them no loopback of their own, then the account service's groups), so
# that the short suites fill the processors beside them instead of starting the longest last.
SUITES := e2e service browser service-conformance lint ui native layers

.PHONY: deps ui native build service run lint format test test-build $(addprefix test-,$(SUITES)) \
	$(addprefix run-,$(SUITES)) $(addprefix timed-,$(SUITES)) bench preview clean

# Each set is checked again only when the lists, the pinned Node.js or the lock file change;
# one after another, as apt installs one set at a time.
$(DEPS_STAMP): scripts/install-deps scripts/install-node $(UI_DIR)/package-lock.json
	NODE_PREFIX='$(NODE_PREFIX)' bash scripts/install-deps program
	mkdir -p $(@D) && touch $@

$(TEST_DEPS_STAMP): $(DEPS_STAMP)
	NODE_PREFIX='$(NODE_PREFIX)' bash scripts/install-deps tests
	mkdir -p $(@D) && touch $@

$(BENCH_DEPS_STAMP): $(TEST_DEPS_STAMP)
	NODE_PREFIX='$(NODE_PREFIX)' bash scripts/install-deps bench
	mkdir -p $(@D) && touch $@

deps: $(TEST_DEPS_STAMP)

# The page's account service configuration, one file named after its contents (the files of
# other configurations are removed), so that the page is built again exactly when its sources,
# its packages or this configuration change. The page build copies what it was built with to
# $(BUILT_PAGE_CONFIG) for the end-to-end tests.
PAGE_CONFIG_ID := $(shell printf '%s\n%s\n' '$(ACCOUNT_SERVICE_URL)' '$(ACCOUNT_SERVICE_ANON_KEY)' | sha256sum | cut -c1-16)
PAGE_CONFIG := $(BUILD_DIR)/page-config/$(PAGE_CONFIG_ID).env
BUILT_PAGE_CONFIG := $(BUILD_DIR)/page-account-service.env

$(PAGE_CONFIG):
	@rm -rf $(@D) && mkdir -p $(@D)
	@printf '%s\n%s\n' '$(ACCOUNT_SERVICE_URL)' '$(ACCOUNT_SERVICE_ANON_KEY)' >$@

$(UI_DIR)/dist/index.html: $(PAGE_SOURCES) $(PAGE_CONFIG) $(DEPS_STAMP)
	cd $(UI_DIR) && VITE_ACCOUNT_SERVICE_URL='$(ACCOUNT_SERVICE_URL)' \
		VITE_ACCOUNT_SERVICE_ANON_KEY='$(ACCOUNT_SERVICE_ANON_KEY)' npm run build
	cp $(PAGE_CONFIG) $(BUILT_PAGE_CONFIG)

ui: $(UI_DIR)/dist/index.html

$(BUILD_DIR)/build.ninja: | $(DEPS_STAMP)
	cmake -S . -B $(BUILD_DIR) -G Ninja

service: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target snapveil-account-service

# What runs: the program (with its page) and the account service; the tests and the
# benchmarks are built by `make test-build` and `make bench`.
native: $(UI_DIR)/dist/index.html $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target snapveil snapveil-account-service

build: native

run: service
	@BUILD_DIR='$(BUILD_DIR)' ACCOUNT_DATA='$(LOCAL_ACCOUNT_DATA)' ACCOUNT_PORT='$(LOCAL_ACCOUNT_PORT)' \
		MAKE='$(MAKE)' bash scripts/run-local

# The conventions are written down in .clang-format, .clang-tidy, .prettierrc.json and
# ui/eslint.config.js. `make lint` checks the C++ layout and naming and the layout and lint
# rules of the TypeScript (the page and the account service's conformance suite, which follows
# the page's rules); `make format` applies both formatters.
CLANG_FORMAT := clang-format-16
CPP_SOURCES = $(shell find src service tests bench config \( -name node_modules -prune \) -o \( -name '*.cpp' -o -name '*.h' \) -print)
LINT_JOBS ?= $(shell n=$$(nproc); echo $$(( n < 4 ? n : 4 )))
# The TypeScript folders the page's formatter and linter check, from the page folder.
TS_SOURCES := . ../service/tests/conformance

lint: $(TEST_DEPS_STAMP) $(BUILD_DIR)/build.ninja
	@$(MAKE) --no-print-directory run-lint

run-lint:
	$(CLANG_FORMAT) --dry-run -Werror $(CPP_SOURCES)
	cd $(UI_DIR) && npx prettier --check $(TS_SOURCES)
	bash scripts/check-cpp-naming $(BUILD_DIR) $(LINT_JOBS)
	cd $(UI_DIR) && npx eslint $(TS_SOURCES)

format: $(TEST_DEPS_STAMP)
	$(CLANG_FORMAT) -i $(CPP_SOURCES)
	cd $(UI_DIR) && npx prettier --write --log-level warn $(TS_SOURCES)

# The test build of the program (build/test-program/snapveil, with the end-to-end test hooks)
# is switched on once in the build folder (configured with it at once in a new folder);
# `make run` still starts the program without them.
TEST_PROGRAM_STAMP := $(BUILD_DIR)/test-program/.enabled

$(TEST_PROGRAM_STAMP): | $(TEST_DEPS_STAMP)
	cmake -S . -B $(BUILD_DIR) -G Ninja -DSNAPVEIL_TEST_PROGRAM=ON
	mkdir -p $(@D) && touch $@

# Everything the tests run (the tests, the test program, the account service), with the page
# built for the end-to-end tests' account service. One build after another in this recipe:
# the suites below start only once it is done.
# The service mints a new key at each request, so the key is kept beside its data folder.
test-build: $(TEST_PROGRAM_STAMP) $(TEST_DEPS_STAMP)
	cmake --build $(BUILD_DIR) --target snapveil-account-service
	@[ -e $(E2E_ACCOUNT_DATA)/signing-secret ] || $(SERVICE_BIN) init --data-dir $(E2E_ACCOUNT_DATA) >/dev/null
	@[ -s $(E2E_ACCOUNT_DATA).anon-key ] || $(SERVICE_BIN) anon-key --data-dir $(E2E_ACCOUNT_DATA) >$(E2E_ACCOUNT_DATA).anon-key
	@$(MAKE) --no-print-directory ui ACCOUNT_SERVICE_URL=http://127.0.0.1:$(E2E_ACCOUNT_PORT) \
		ACCOUNT_SERVICE_ANON_KEY="$$(cat $(E2E_ACCOUNT_DATA).anon-key)"
	cmake --build $(BUILD_DIR)

# Each suite: `make test-X` builds what it needs and runs it, `make run-X` only runs it.
test-native: test-build
	@$(MAKE) --no-print-directory run-native

run-native:
	ctest --test-dir $(BUILD_DIR) --output-on-failure -LE account-service

# The account service's suites, against SQLite and a PostgreSQL cluster they start themselves.
# Two at once: the build of the release before beside the groups, which run one at a time
# (service/CMakeLists.txt).
test-service: test-build
	@$(MAKE) --no-print-directory run-service

run-service:
	ctest --test-dir $(BUILD_DIR)/service --output-on-failure -j2

# The account service over loopback with the page's client library (on SQLite and on a
# PostgreSQL cluster of its own), and the fuzz test of its request handling. The suite
# uses the page's packages, so one pinned version of the client library serves both.
test-service-conformance: $(TEST_DEPS_STAMP) service
	@$(MAKE) --no-print-directory run-service-conformance

run-service-conformance:
	ln -sfn ../../../$(UI_DIR)/node_modules service/tests/conformance/node_modules
	cd service/tests/conformance && node_modules/.bin/tsc -p . && \
		ACCOUNT_SERVICE_BIN=$(abspath $(SERVICE_BIN)) node_modules/.bin/vitest run

# The page's type check runs in every page build too, so `make test` leaves it to test-build.
test-ui: $(TEST_DEPS_STAMP) service
	cd $(UI_DIR) && npx tsc --noEmit
	@$(MAKE) --no-print-directory run-ui

run-ui:
	cd $(UI_DIR) && npx vitest run --project unit
	cd $(UI_DIR) && SNAPVEIL_ACCOUNT_SERVICE_BIN=$(abspath $(SERVICE_BIN)) npx vitest run --project account

test-browser: test-build
	@$(MAKE) --no-print-directory run-browser

run-browser:
	cd $(UI_DIR) && npx vitest run --project browser --passWithNoTests

test-e2e: test-build
	@$(MAKE) --no-print-directory run-e2e

run-e2e:
	bash tests/e2e/run-all

# Includes of the native program and imports of the page point only down the layers.
test-layers: run-layers

run-layers:
	python3 scripts/check-layers

# Everything is built once, then the suites run side by side (each on its own displays,
# ports and temporary folders); each suite's output is printed in one piece when it ends,
# every suite runs even when another fails, and the exit status is a failure if any failed.
# As many suites at once as there are processors to run them: on two cores a suite of
# password hashes (the account service's) next to seven others waits past its time limits.
TEST_JOBS ?= $(shell nproc)

# Each suite's output ends with how it ended and when, counted from the end of the build; a
# summary of all of them, with the build's time, closes the run (times are wall-clock seconds).
TEST_TIMES := $(BUILD_DIR)/test-times
# In a recipe: the seconds since the time written to $(TEST_TIMES)/start.
SECONDS_SINCE_START = $$(( $$(date +%s) - $$(cat $(TEST_TIMES)/start) ))

test:
	@rm -rf $(TEST_TIMES) && mkdir -p $(TEST_TIMES) && date +%s >$(TEST_TIMES)/start
	@$(MAKE) --no-print-directory test-build
	@echo "build: $(SECONDS_SINCE_START) s" >$(TEST_TIMES)/build && date +%s >$(TEST_TIMES)/start
	@$(MAKE) --no-print-directory -k -j$(TEST_JOBS) --output-sync=target $(addprefix timed-,$(SUITES)); status=$$?; \
		echo "Times:"; cat $(TEST_TIMES)/build $(addprefix $(TEST_TIMES)/,$(SUITES)) 2>/dev/null; exit $$status

$(addprefix timed-,$(SUITES)): timed-%:
	@begin=$(SECONDS_SINCE_START); status=0; \
		$(MAKE) --no-print-directory run-$* || status=$$?; \
		line="$*: $$([ $$status = 0 ] && echo passed || echo failed), $$begin s to $(SECONDS_SINCE_START) s"; \
		echo "$$line" | tee $(TEST_TIMES)/$*; exit $$status

bench: test-build | $(BENCH_DEPS_STAMP)
	cmake --build $(BUILD_DIR) --target snapveil_benchmarks
	bash bench/run-all

preview: ui
	cd $(UI_DIR) && npx vite preview --port 4173 --strictPort

clean:
	rm -rf $(BUILD_DIR) $(UI_DIR)/dist
