// The interface root: splash, sign-in or home, and the launcher update banner.
import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { useLauncherUpdate } from './hooks/useLauncherUpdate';
import { useSession } from './hooks/useSession';
import { createQueryClient } from './queryClient';
import { Home } from './screens/Home';
import { SignIn } from './screens/SignIn';
import { Splash } from './screens/Splash';
import { UpdateBanner } from './screens/UpdateBanner';

export function App() {
  // The news cache lives as long as the page, across sign-out and sign-in.
  const [queryClient] = useState(createQueryClient);
  // The update task starts first; the session restore runs beside it.
  const launcherUpdate = useLauncherUpdate();
  const { session, loading, signIn, signOut } = useSession();

  if (loading) return <Splash />;
  return (
    <QueryClientProvider client={queryClient}>
      {launcherUpdate.pending && <UpdateBanner onRestart={launcherUpdate.apply} />}
      {session ? (
        <Home key={session.token} session={session} onSignOut={signOut} />
      ) : (
        <SignIn onSignedIn={signIn} />
      )}
    </QueryClientProvider>
  );
}
