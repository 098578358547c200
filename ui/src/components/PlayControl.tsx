// The play button and the status line beside it.
import {
  type GameStatus,
  buttonLabel,
  isButtonEnabled,
  statusLine,
} from '../logic/gameStatus';

interface Props {
  status: GameStatus;
  launchError: string | null;
  onPress(): void;
}

export function PlayControl({ status, launchError, onPress }: Props) {
  return (
    <div className="play-control">
      <button type="button" className="play-button" disabled={!isButtonEnabled(status)} onClick={onPress}>
        {buttonLabel(status)}
      </button>
      <StatusLine status={status} launchError={launchError} />
    </div>
  );
}

function StatusLine({ status, launchError }: { status: GameStatus; launchError: string | null }) {
  const line = statusLine(status, launchError);
  if (line.kind === 'error') {
    return (
      <span className="status-line status-error" title={line.text}>
        {line.text}
      </span>
    );
  }
  if (line.kind === 'text') return <span className="status-line">{line.text}</span>;
  return (
    <div className="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={line.percent}>
      <span className="progress-label" title={line.label}>
        {line.label}
      </span>
      <span className="progress-track">
        <span className="progress-fill" style={{ width: `${Math.min(line.percent, 100)}%` }} />
      </span>
      <span className="progress-percent">{line.percent}%</span>
    </div>
  );
}
