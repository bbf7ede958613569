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
//  - receive_event(event, payload): called by the shell to deliver a native event to the
//    listeners of its name. The shell delivers once the page has loaded, and the page's
//    scripts listen a moment later: until the page's first listeners are up (every listen
//    call made so far answered), events are held in order (the newest 32), then handed to
//    the listeners of their names that are still subscribed. What none of them takes is
//    dropped; from then on an event reaches only the listeners it finds when it arrives, so
//    nothing is kept for a listener that comes later (a drop made while the sign-in gate was
//    up never reaches the workspace's drop listener once the gate is down).
(function installPageBridge(config) {
  "use strict";
  const shell = window.__SNAPVEIL_DESKTOP__;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.snapveil;
  if (!shell || !channel || typeof shell.invoke === "function") return;
  const post = channel.postMessage.bind(channel);
  const fetch_ = window.fetch.bind(window);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const listeners = new Map();
  const held = [];
  const kMostHeld = 32;
  let holding = true;
  let listening = 0;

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
    listening += 1;
    let id;
    try {
      id = await invoke("event:listen", { event });
      listeners.set(id, { event, handler });
    } finally {
      listening -= 1;
      // In a task of its own: a caller whose subscription ended while it waited releases
      // the listener at once, before anything held is handed over.
      if (holding && listening === 0) setTimeout(hand_over_held);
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

  function dispatch(event, payload) {
    for (const [id, listener] of Array.from(listeners)) {
      if (listener.event === event && listeners.has(id)) deliver(id, listener, event, payload);
    }
  }

  function hand_over_held() {
    if (!holding || listening > 0) return;
    holding = false;
    for (const { event, payload } of held.splice(0)) dispatch(event, payload);
  }

  function receive_event(event, payload) {
    if (!holding) return dispatch(event, payload);
    if (held.length === kMostHeld) held.shift();
    held.push({ event, payload });
  }

  for (const [name, value] of [["invoke", invoke], ["listen", listen], ["receive_event", receive_event]]) {
    Object.defineProperty(shell, name, { value, writable: false, configurable: false, enumerable: false });
  }
})
