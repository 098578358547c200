// Stands in for the window host inside the real browser: runs before the page's
// own script (as the host's bridge does) and answers commands from a scenario.
// window.__fakeHost lets the test push events and read the calls made.
export function installFakeHost(scenario) {
  const callbacks = new Map();
  const listeners = new Map();
  const calls = [];
  let nextId = 1;
  let checks = [...scenario.checks];
  // Download runs waiting for their "done"; like the backend, each answers
  // right after it has sent that event.
  const runs = [];

  const answers = {
    load_token: () => scenario.session,
    validate_session: () => null,
    store_token: () => null,
    delete_token: () => null,
    logout: () => null,
    login: () => Promise.reject('Invalid email or password.'),
    'plugin:updater|check': () =>
      scenario.launcherUpdate ? { rid: 1, currentVersion: '0.1.9', version: '0.2.0', date: null, body: null, rawJson: {} } : null,
    'plugin:updater|download': () => 2,
    'plugin:app|version': () => '0.1.9',
    get_default_install_dir: () => 'C:\\Games\\Orlix\\client',
    check_version: () => (checks.length > 1 ? checks.shift() : checks[0]),
    // A download runs until the test sends its events.
    download_update: () => new Promise((finish) => runs.push(finish)),
    launch_game: () => null,
  };

  window.__ORLIX__ = {
    config: { accountUrl: scenario.accountUrl },
    invoke(cmd, args = {}) {
      calls.push({ cmd, args });
      if (cmd === 'plugin:event|listen') {
        const eventId = nextId++;
        listeners.set(eventId, { event: args.event, handler: args.handler });
        return Promise.resolve(eventId);
      }
      if (cmd === 'plugin:event|unlisten') {
        listeners.delete(args.eventId);
        return Promise.resolve(null);
      }
      const answer = answers[cmd];
      if (!answer) return Promise.reject(`Command ${cmd} not found`);
      return Promise.resolve().then(() => answer(args));
    },
    transformCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };

  window.__fakeHost = {
    calls,
    setChecks(next) {
      checks = [...next];
    },
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id, payload });
      }
      if (event === 'update_progress' && payload.phase === 'done') {
        for (const finish of runs.splice(0)) finish(null);
      }
    },
  };
}
