# Snapveil: `make run` builds and starts the program, `make test` builds and runs every test.
BUILD_DIR ?= build
UI_DIR := ui

.PHONY: deps ui native build run test test-native test-service test-service-conformance test-ui test-browser test-e2e bench preview clean

deps:
	bash scripts/install-deps

ui: deps
	cd $(UI_DIR) && npm run build

native: deps ui
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR)

build: native

run: build
	@if [ -z "$$DISPLAY" ]; then echo "make run needs an X display: DISPLAY is not set (start Snapveil from an X11 desktop session)." >&2; exit 1; fi
	$(BUILD_DIR)/snapveil

test-native: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -LE account-service

# The account service's suites, against SQLite and a PostgreSQL cluster they start themselves.
test-service: build
	ctest --test-dir $(BUILD_DIR)/service --output-on-failure

# The account service over loopback with the page's client library (on SQLite and on a
# PostgreSQL cluster of its own), and the fuzz test of its request handling. The suite
# uses the page's packages, so one pinned version of the client library serves both.
test-service-conformance: build
	ln -sfn ../../../$(UI_DIR)/node_modules service/tests/conformance/node_modules
	cd service/tests/conformance && node_modules/.bin/tsc -p . && \
		ACCOUNT_SERVICE_BIN=$(abspath $(BUILD_DIR))/service/snapveil-account-service node_modules/.bin/vitest run

test-ui: deps
	cd $(UI_DIR) && npx tsc --noEmit && npx vitest run --project unit

test-browser: ui
	cd $(UI_DIR) && npx vitest run --project browser --passWithNoTests

test-e2e: build
	bash tests/e2e/run-all

test: test-native test-service test-service-conformance test-ui test-browser test-e2e

bench: build
	bash bench/run-all

preview: deps
	cd $(UI_DIR) && npm run preview

clean:
	rm -rf $(BUILD_DIR) $(UI_DIR)/dist
