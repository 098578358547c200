// The signed-in screen: news or an article above, the play control below,
// and the settings panel over it all when open.
import { useState } from 'react';
import type { SessionResult } from '../api/types';
import { FailureBoundary } from '../components/FailureBoundary';
import { GearIcon } from '../components/Icons';
import { PlayControl } from '../components/PlayControl';
import { useGameStatus } from '../hooks/useGameStatus';
import { ArticleView } from './ArticleView';
import { NewsPanel } from './NewsPanel';
import { Settings } from './Settings';

interface Props {
  session: SessionResult;
  onSignOut(): void;
}

export function Home({ session, onSignOut }: Props) {
  const game = useGameStatus(session.token);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [openArticle, setOpenArticle] = useState<string | null>(null);

  return (
    <div className="home">
      {openArticle === null ? (
        <main className="home-body">
          <FailureBoundary fallback={<p className="news-failed">Could not load news.</p>}>
            <NewsPanel onOpen={setOpenArticle} />
          </FailureBoundary>
        </main>
      ) : (
        <main className="home-body home-body-article">
          <ArticleView slug={openArticle} onBack={() => setOpenArticle(null)} />
        </main>
      )}
      <footer className="home-footer">
        <PlayControl status={game.status} launchError={game.launchError} onPress={game.press} />
        <div className="footer-actions">
          <button
            type="button"
            className="icon-button"
            title="Settings"
            aria-label="Settings"
            onClick={() => setSettingsOpen(true)}
          >
            <GearIcon />
          </button>
          <button type="button" className="signout-button" onClick={onSignOut}>
            Sign Out
          </button>
        </div>
      </footer>
      {settingsOpen && <Settings username={session.username} onClose={() => setSettingsOpen(false)} />}
    </div>
  );
}
