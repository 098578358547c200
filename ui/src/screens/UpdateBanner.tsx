export function UpdateBanner({ onRestart }: { onRestart(): void }) {
  return (
    <div className="update-banner" role="status">
      <span>A launcher update is ready —</span>{' '}
      <button type="button" onClick={onRestart}>
        Restart to apply
      </button>
    </div>
  );
}
