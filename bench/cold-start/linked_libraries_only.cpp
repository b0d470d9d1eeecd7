// A program that links what the application links and does nothing: how long starting the process and
// loading its shared libraries takes, before any of the application's own work.
int main() {
    return 0;
}
