/** What the window shows while the stored session is restored: nothing but the background. */
export function Splash() {
  return <div className="splash" />;
}
