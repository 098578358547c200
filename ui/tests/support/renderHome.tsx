import { QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createQueryClient } from '../../src/queryClient';
import { Home } from '../../src/screens/Home';

export const SESSION = { token: 'tok-1', username: 'player@example.com' };

/** The home screen with a fresh news cache, as the root shows it after sign-in. */
export function renderHome(onSignOut = () => undefined) {
  const client = createQueryClient();
  const view = render(
    <QueryClientProvider client={client}>
      <Home session={SESSION} onSignOut={onSignOut} />
    </QueryClientProvider>,
  );
  return { ...view, client, user: userEvent.setup() };
}
