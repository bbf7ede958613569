// The page bridge's own script, run in every web view after the shell's desktop-flag script,
// at document start, in the top frame of our pages only. The shell appends the call with
// its settings as JSON data: `({"uploadPath": ...})`. It fills in the transport on
// `window.__SNAPVEIL_DESKTOP__` before any page script runs:
//  - invoke(command, args, options): the call goes as JSON text over the script-message
//    channel "snapveil" and resolves with the reply; a reply is "j" + JSON text, "e" +
//    the JSON string of an error message (the call rejects with that plain string), or
//    "r" + a one-shot address on our own scheme whose body is the raw reply bytes.
//    A byte body (options.body) is first POSTed to the upload address, and the call then
//    names the upload it carries.
//  - listen(event, handler): registers with the shell, resolves to the release function.
//  - receive_event(event, payload): called by the shell to deliver a native event. In the
//    page's first half minute, an event that no listener takes yet is kept (the newest 32)
//    and handed to the first listener of its name: the shell delivers once the page has
//    loaded, and the page's scripts listen a moment later.
(function installPageBridge(config) {
  "use strict";
  const shell = window.__SNAPVEIL_DESKTOP__;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.snapveil;
  if (!shell || !channel || typeof shell.invoke === "function") return;
  const post = channel.postMessage.bind(channel);
  const fetch_ = window.fetch.bind(window);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const now = performance.now.bind(performance);
  const listeners = new Map();
  const early = [];
  const kEarlyMs = 30000;
  const kMostEarly = 32;

  async function decode(reply) {
    if (typeof reply !== "string" || reply.length === 0) throw new Error("The desktop app sent no reply.");
    const body = reply.slice(1);
    switch (reply[0]) {
      case "j":
        return parse(body);
      case "r": {
        const response = await fetch_(body);
        if (!response.ok) throw new Error("The desktop app's reply could not be fetched.");
        return new Uint8Array(await response.arrayBuffer());
      }
      default:
        throw parse(body);
    }
  }

  async function upload(body) {
    const response = await fetch_(config.uploadPath, { method: "POST", body });
    if (!response.ok) throw new Error("The desktop app did not accept the data.");
    return response.text();
  }

  async function invoke(command, args = {}, options = undefined) {
    const message = { command: String(command), args };
    if (options && options.body !== undefined) message.upload = await upload(options.body);
    return decode(await post(stringify(message)));
  }

  async function listen(event, handler) {
    const id = await invoke("event:listen", { event });
    listeners.set(id, { event, handler });
    for (let i = 0; i < early.length; ) {
      if (early[i].event !== event) {
        i += 1;
        continue;
      }
      const kept = early.splice(i, 1)[0];
      deliver(id, listeners.get(id), kept.event, kept.payload);
    }
    return () => {
      if (listeners.delete(id)) invoke("event:unlisten", { event, id }).catch(() => undefined);
    };
  }

  function deliver(id, listener, event, payload) {
    try {
      listener.handler({ event, id, payload });
    } catch (error) {
      setTimeout(() => {
        throw error;
      });
    }
  }

  function receive_event(event, payload) {
    let taken = false;
    for (const [id, listener] of Array.from(listeners)) {
      if (listener.event !== event || !listeners.has(id)) continue;
      taken = true;
      deliver(id, listener, event, payload);
    }
    if (taken || now() > kEarlyMs) return;
    if (early.length === kMostEarly) early.shift();
    early.push({ event, payload });
  }

  for (const [name, value] of [["invoke", invoke], ["listen", listen], ["receive_event", receive_event]]) {
    Object.defineProperty(shell, name, { value, writable: false, configurable: false, enumerable: false });
  }
})
