// Shows that a module script loads from the embedded assets, that the bridge
// is there before any page script runs, and that a call comes back. Once it
// has, the page tells the account service it loaded (GET /page-loaded), so a
// test without WebDriver sees each load of the page that answers.
const status = document.getElementById('status');
const bridge = window.__ORLIX__;
status.textContent = bridge ? 'ready' : 'no bridge';
document.body.dataset.accountUrl = bridge ? bridge.config.accountUrl : '';
if (bridge) {
  bridge.invoke('plugin:app|version').then(
    (version) => {
      document.getElementById('version').textContent = `Launcher ${version}`;
      fetch(`${bridge.config.accountUrl}/page-loaded?version=${version}`).catch(() => {});
    },
    (error) => { document.getElementById('version').textContent = `failed: ${error}`; });
}
